# Sources of the operating-system layer, appended to the framework library.
list(APPEND ZK_FRAMEWORK_PLATFORM_SOURCES
)
