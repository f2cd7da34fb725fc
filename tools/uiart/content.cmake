# The menus' textures in res-pc/uitextures/ (the "uitexture" folder), drawn at build time by
# zanthelo_uiart_tool. Included by tools/CMakeLists.txt before the pack rule; it appends to
# ZANTHELO_PACK_ROOTS and ZANTHELO_PACK_DEPENDS.
set(ZANTHELO_UIART_ROOT ${PROJECT_BINARY_DIR}/content-uiart)
set(uiart_dir ${ZANTHELO_UIART_ROOT}/res-pc/uitextures)
set(uiart_outputs)
foreach(name menu_button.png small_button.png menu_panel.png frame_panel.png side_frame.png
             tutorial.png
             c_arrow.dds c_leftright.dds c_sandglass.dds
             arrow_left.png arrow_right.png tracking_profile_0.png tracking_profile_1.png
             tracking_profile_2.png tracking_profile_3.png
             value_button.png value_inactive.png radio_on.png radio_off.png slider_groove.png
             slider_fill.png slider_thumb.png
             lang_title.png
             text_field.png spinner_1.png spinner_2.png spinner_3.png spinner_4.png banner.png)
  list(APPEND uiart_outputs ${uiart_dir}/${name})
endforeach()
foreach(code en fr it ge sp ru pl cz jp sc ko tc)
  list(APPEND uiart_outputs ${uiart_dir}/lang_${code}.png)
endforeach()
set(uiart_latin_face /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
set(uiart_cjk_face /usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc)
add_custom_command(
  OUTPUT ${uiart_outputs}
  COMMAND zanthelo_uiart_tool --output ${ZANTHELO_UIART_ROOT} --latin-face ${uiart_latin_face}
          --cjk-face ${uiart_cjk_face}
  DEPENDS zanthelo_uiart_tool ${uiart_latin_face} ${uiart_cjk_face}
  COMMENT "Drawing the menus' textures"
  VERBATIM)
list(APPEND ZANTHELO_PACK_ROOTS ${ZANTHELO_UIART_ROOT})
list(APPEND ZANTHELO_PACK_DEPENDS ${uiart_outputs})
