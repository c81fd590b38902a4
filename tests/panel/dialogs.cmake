# Print-job and move-job settings dialogs, printer conditions, log files.
