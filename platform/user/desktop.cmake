# What makes the program a desktop application: accelerator tables and the
# keys a menu shows, files dropped from the file manager, and the name the
# desktop knows the program by.
target_sources(zuvi_platform_user PRIVATE accelerators.cpp drop_files.cpp app_id.cpp)
