# Tests of the settings dialog and the start-number box.
