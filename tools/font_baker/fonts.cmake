# The fonts of the content pack, baked at build time by zanthelo_fontbake: descriptions in
# res-pc/fonts/ (the "fonts" folder of config.xml) and their pages in res-pc/uitextures/ (the
# "uitexture" folder, where the game's page loader looks). Included by tools/CMakeLists.txt
# before the pack rule; it appends to ZANTHELO_PACK_ROOTS and ZANTHELO_PACK_DEPENDS.
#
# A font file is read only as its language variant, so every font comes six times: the plain
# name for the Latin-script languages and "_rus" from DejaVu, "_jp", "_sc", "_ko" and "_tc"
# from the matching regional face of Noto Sans CJK (DejaVu filling in what it lacks).

set(ZANTHELO_FONT_ROOT ${PROJECT_BINARY_DIR}/content-fonts)
set(ZANTHELO_FONT_BAKER_DIR ${CMAKE_CURRENT_LIST_DIR})
set(font_dejavu_dir /usr/share/fonts/truetype/dejavu)
set(font_noto_cjk_dir /usr/share/fonts/opentype/noto)
set(font_language_sources ${ZANTHELO_CONTENT_DIR}/language-src)

# Every variant: Latin with the accented letters of the Latin-script languages, Cyrillic,
# dashes, quotes, bullets, the ellipsis, per mille, the euro sign, numero and trade mark.
set(font_common_ranges 20-7E A0-17F 400-45F 2010-2027 2030 2039-203A 20AC 2116 2122)
set(font_variant_ranges_jp 3000-303F 3041-3096 3099-30FF FF01-FF5E FF61-FF9F)
set(font_variant_ranges_sc 3000-303F FF01-FF5E)
set(font_variant_ranges_tc 3000-303F FF01-FF5E)
set(font_variant_ranges_ko 3000-303F 3131-318E FF01-FF5E)
set(font_variant_family_jp "Noto Sans CJK JP")
set(font_variant_family_sc "Noto Sans CJK SC")
set(font_variant_family_tc "Noto Sans CJK TC")
set(font_variant_family_ko "Noto Sans CJK KR")
# The language sources whose characters each variant must hold.
set(font_variant_languages_latin en fr it ge sp pl cz)
set(font_variant_languages_rus ru)
set(font_variant_languages_jp jp)
set(font_variant_languages_sc sc)
set(font_variant_languages_tc tc)
set(font_variant_languages_ko ko)

# zanthelo_bake_font(NAME SIZE WEIGHT OUTLINE): NAME.fnt and its five variants, SIZE pixels,
# WEIGHT Regular or Bold, a dark OUTLINE of that many pixels (0: none).
function(zanthelo_bake_font name size weight outline)
  if(weight STREQUAL "Bold")
    set(dejavu ${font_dejavu_dir}/DejaVuSans-Bold.ttf)
  else()
    set(dejavu ${font_dejavu_dir}/DejaVuSans.ttf)
  endif()
  set(noto ${font_noto_cjk_dir}/NotoSansCJK-${weight}.ttc)
  set(fonts_dir ${ZANTHELO_FONT_ROOT}/res-pc/fonts)
  set(pages_dir ${ZANTHELO_FONT_ROOT}/res-pc/uitextures)
  set(outputs)
  foreach(variant latin rus jp sc tc ko)
    if(variant STREQUAL "latin")
      set(suffix "")
    else()
      set(suffix _${variant})
    endif()
    set(arguments --size ${size} --outline ${outline})
    set(inputs)
    if(DEFINED font_variant_family_${variant})
      list(APPEND arguments --face ${noto} --family "${font_variant_family_${variant}}"
           --face ${dejavu})
      list(APPEND inputs ${noto} ${dejavu})
    else()
      list(APPEND arguments --face ${dejavu})
      list(APPEND inputs ${dejavu})
    endif()
    foreach(range IN LISTS font_common_ranges font_variant_ranges_${variant})
      list(APPEND arguments --range ${range})
    endforeach()
    # The characters of the language tables; before those exist, a CJK variant takes the
    # common level of its national character set instead.
    set(texts)
    foreach(code IN LISTS font_variant_languages_${variant})
      if(EXISTS ${font_language_sources}/${code}.txt)
        list(APPEND texts ${font_language_sources}/${code}.txt)
      endif()
    endforeach()
    if(NOT texts AND EXISTS ${ZANTHELO_FONT_BAKER_DIR}/charsets/${variant}.txt)
      set(texts ${ZANTHELO_FONT_BAKER_DIR}/charsets/${variant}.txt)
    endif()
    foreach(text IN LISTS texts)
      list(APPEND arguments --chars ${text})
      list(APPEND inputs ${text})
    endforeach()

    set(fnt ${fonts_dir}/${name}${suffix}.fnt)
    set(page ${pages_dir}/${name}${suffix}_0.png)
    add_custom_command(
      OUTPUT ${fnt} ${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${fonts_dir} ${pages_dir}
      COMMAND zanthelo_fontbake ${arguments} --fnt ${fnt} --page ${page}
      DEPENDS zanthelo_fontbake ${inputs}
      COMMENT "Baking the font ${name}${suffix}.fnt"
      VERBATIM)
    list(APPEND outputs ${fnt} ${page})
  endforeach()
  set(ZANTHELO_PACK_DEPENDS ${ZANTHELO_PACK_DEPENDS} ${outputs} PARENT_SCOPE)
endfunction()

# The fonts the game names: "arial_15.fnt" (also the CommonFont of defines.xml), "quorn_20.fnt"
# (TimerFont) and "quorn_40.fnt" (ScoreFont). The quorn fonts are bold and outlined, to stand
# out over the 3D board.
zanthelo_bake_font(arial_15 15 Regular 0)
zanthelo_bake_font(quorn_20 20 Bold 1)
zanthelo_bake_font(quorn_40 40 Bold 2)

list(APPEND ZANTHELO_PACK_ROOTS ${ZANTHELO_FONT_ROOT})
