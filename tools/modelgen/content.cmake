# The models (with the bounds files of the skinned ones), the jewels' clip table and the
# textures the models name, generated at build time into one more root of the pack.
add_subdirectory(modelgen)
set(ZANTHELO_MODELGEN_OUTPUT ${PROJECT_BINARY_DIR}/content-models)
set(ZANTHELO_MODELGEN_STAMP ${CMAKE_CURRENT_BINARY_DIR}/modelgen.stamp)
add_custom_command(
  OUTPUT ${ZANTHELO_MODELGEN_STAMP}
  COMMAND zanthelo_modelgen_tool --output ${ZANTHELO_MODELGEN_OUTPUT} --stamp ${ZANTHELO_MODELGEN_STAMP}
  DEPENDS zanthelo_modelgen_tool
  COMMENT "Generating the models, clip table and textures"
  VERBATIM)
list(APPEND ZANTHELO_PACK_ROOTS ${ZANTHELO_MODELGEN_OUTPUT})
list(APPEND ZANTHELO_PACK_DEPENDS ${ZANTHELO_MODELGEN_STAMP})
