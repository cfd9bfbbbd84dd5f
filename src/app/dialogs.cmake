# Settings dialog and start-number box widgets.
