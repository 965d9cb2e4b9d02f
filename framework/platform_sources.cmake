# Sources of the operating-system layer, appended to the framework library.
list(APPEND ZK_FRAMEWORK_PLATFORM_SOURCES
  platform/system_info.cpp
  platform/banner.cpp
  threads/qthread.cpp
  threads/qthread_pool.cpp
  threads/thread_manager.cpp
  fs/stdio_file.cpp
  fs/file_system.cpp
  net/socket_info.cpp
  net/ping_packet.cpp
  net/network_manager.cpp
  net/ping.cpp
  net/udp_syslog_sender.cpp
  events/message_queue_unit.cpp
  events/dispatcher_impl.cpp
  events/dispatcher.cpp
)
