# The replay engine and what it is made of, with no dependency but the
# library's header: plain C++ that builds for every target, WebAssembly
# included, where the replay program itself is not built.
include_guard(GLOBAL)

add_library(quillfen_replay_line STATIC ${CMAKE_CURRENT_LIST_DIR}/replay_line.cpp ${CMAKE_CURRENT_LIST_DIR}/iso_time.cpp)
target_include_directories(quillfen_replay_line PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quillfen_replay_line PRIVATE quillfen_warnings)

# Each series its own window on the library's one; the library's entries are
# handed to it, so it links none.
add_library(quillfen_series_windows STATIC ${CMAKE_CURRENT_LIST_DIR}/series_windows.cpp)
target_include_directories(quillfen_series_windows PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(quillfen_series_windows PRIVATE quillfen_warnings)

add_library(quillfen_replay_engine STATIC ${CMAKE_CURRENT_LIST_DIR}/replay_engine.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/replay_settings.cpp)
target_include_directories(quillfen_replay_engine PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(quillfen_replay_engine PUBLIC quillfen_replay_line quillfen_series_windows
                      PRIVATE quillfen_warnings)
