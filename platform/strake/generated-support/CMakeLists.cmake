# What the generated class writers need beside the object model: ObjectPtrInitWriter
# and the stand-in encoding of the named-type writers. Included
# from schema/strake-generated.cmake into the strake target.
target_sources(strake PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/objptrinit.cpp)
target_include_directories(strake PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_LIST_DIR}/include>)
