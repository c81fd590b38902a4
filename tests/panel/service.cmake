# Service control, job activation and state polling, statistics tabs.
