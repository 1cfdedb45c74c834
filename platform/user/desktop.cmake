# What makes the program a desktop application: accelerator tables and the
# keys a menu shows, files dropped from the file manager, the name the
# desktop knows the program by, and the command line it was started with.
target_sources(zuvi_platform_user PRIVATE accelerators.cpp drop_files.cpp app_id.cpp arguments.cpp)
