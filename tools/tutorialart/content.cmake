# The description screen's art in res-pc/uitextures/ (the "uitexture" folder), drawn at build
# time by zanthelo_tutorialart from the generated models and textures. Included by
# tools/CMakeLists.txt before the pack rule; it appends to ZANTHELO_PACK_ROOTS and
# ZANTHELO_PACK_DEPENDS.
set(ZANTHELO_TUTORIALART_ROOT ${PROJECT_BINARY_DIR}/content-tutorialart)
set(ZANTHELO_TUTORIALART_STAMP ${CMAKE_CURRENT_BINARY_DIR}/tutorialart.stamp)
add_custom_command(
  OUTPUT ${ZANTHELO_TUTORIALART_STAMP}
  COMMAND zanthelo_tutorialart_tool --output ${ZANTHELO_TUTORIALART_ROOT}
          --stamp ${ZANTHELO_TUTORIALART_STAMP}
  DEPENDS zanthelo_tutorialart_tool
  COMMENT "Drawing the tutorial pictures"
  VERBATIM)
list(APPEND ZANTHELO_PACK_ROOTS ${ZANTHELO_TUTORIALART_ROOT})
list(APPEND ZANTHELO_PACK_DEPENDS ${ZANTHELO_TUTORIALART_STAMP})
