# The header controls, with their channel labels and layouters.
add_library(tarvo_headers STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/HeaderChnLabel.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/HeaderLayouters.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Headers.cpp
)
target_include_directories(tarvo_headers PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tarvo_headers PUBLIC tarvo_headertree tarvo_config Qt6::Core Qt6::Gui Qt6::Widgets)
