# Dialogs from templates, their controls, message boxes and file dialogs, and
# the seams through which tests answer and reach them (testing_dialogs.h).
find_package(Qt6 REQUIRED COMPONENTS Widgets)
target_sources(zuvi_platform_user PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/modal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/caption_bar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/testing_dialogs.cpp)
target_link_libraries(zuvi_platform_user PRIVATE Qt6::Widgets zuvi_platform_gdi)
