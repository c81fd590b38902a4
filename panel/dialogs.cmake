# Print-job and move-job settings dialogs, printer conditions, log files.
list(APPEND QUORVEX_PANEL_SOURCES
)
