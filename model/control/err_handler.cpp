// Fatal error reporting.
