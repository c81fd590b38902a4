# Service control, job activation and state polling, statistics tabs.
list(APPEND QUORVEX_PANEL_SOURCES
)
