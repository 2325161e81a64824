# Every target's moc runs through cmake/moc_own_includes.sh (see there why):
# the wrapper keeps only the folders of this tree on moc's include path.
option(QIRO_MOC_OWN_INCLUDES "Run moc with the project's own include folders only" ON)

if(QIRO_MOC_OWN_INCLUDES)
  get_target_property(QIRO_MOC_REAL Qt6::moc IMPORTED_LOCATION)
  if(NOT QIRO_MOC_REAL)
    get_target_property(QIRO_MOC_REAL Qt6::moc LOCATION)
  endif()
  set(QIRO_MOC_SOURCE_DIR ${CMAKE_SOURCE_DIR})
  set(QIRO_MOC_BINARY_DIR ${CMAKE_BINARY_DIR})
  set(QIRO_MOC_WRAPPER ${CMAKE_BINARY_DIR}/moc_own_includes.sh)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/moc_own_includes.sh.in ${QIRO_MOC_WRAPPER} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                  WORLD_EXECUTE)
endif()

# Sets the wrapper on every target below `dir` that runs moc; called once the
# whole tree is read (deferred from the top-level CMakeLists.txt).
function(qiro_moc_own_includes dir)
  if(NOT QIRO_MOC_OWN_INCLUDES)
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    get_target_property(imported ${target} IMPORTED)
    if(automoc AND NOT imported)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${QIRO_MOC_WRAPPER})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    qiro_moc_own_includes(${sub})
  endforeach()
endfunction()
