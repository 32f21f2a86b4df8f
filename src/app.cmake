# The program executable: a thin main over the subsystem libraries.
add_executable(remote-assistance ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(remote-assistance PRIVATE foundation)
# Shipped beside the executable, where the program looks first.
configure_file(${PROJECT_SOURCE_DIR}/data/remote-assistance.conf ${CMAKE_CURRENT_BINARY_DIR}/remote-assistance.conf COPYONLY)
