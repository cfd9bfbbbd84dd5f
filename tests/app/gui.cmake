# GUI tests of the main window and dialogs.
