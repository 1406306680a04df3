# Installs the program's resources into a scratch prefix and checks that the
# pictures the program reads are where an installed program looks for them:
# "share/morvessan/resources" beside the prefix's "bin".
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} --component resources
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installing the resources failed (${status})")
endif()
set(resources ${PREFIX}/share/morvessan/resources)
foreach(file ToolPaint.png PresetImages/PatternDefault.png Presets/Brushes/Basic.morvessan_brushes
             "Presets/Brushes/Wet Painting.morvessan_brushes")
  if(NOT EXISTS ${resources}/${file})
    message(FATAL_ERROR "${resources}/${file} was not installed")
  endif()
endforeach()
file(GLOB patterns ${resources}/PresetImages/*.png)
list(LENGTH patterns count)
if(count LESS 90)
  message(FATAL_ERROR "only ${count} preset pictures were installed")
endif()
file(REMOVE_RECURSE ${PREFIX})
