# Copies what a build tree generated (the pack last) into another tree, where the tests and
# fuzzers look for it. Run with -DFROM=tree -DTO=tree.
foreach(folder Data content-cascades content-fonts content-language content-models
        content-particles content-tutorialart content-uiart content-video test-videos video-facts
        tools/generated_sounds tools/generated_voices)
  if(NOT IS_DIRECTORY ${FROM}/${folder})
    message(FATAL_ERROR "${FROM}/${folder} is missing: build the content there first")
  endif()
  get_filename_component(parent ${TO}/${folder} DIRECTORY)
  file(COPY ${FROM}/${folder} DESTINATION ${parent})
endforeach()
file(GLOB stamps ${FROM}/tools/*.stamp)
file(COPY ${stamps} DESTINATION ${TO}/tools)
file(COPY ${FROM}/Default.png ${FROM}/DefaultHD.png ${FROM}/resources.vfs DESTINATION ${TO})
