# The particle effects: content/particles-src/NAME.xml compiled into res-common/particles/NAME.part
# (the "particles" folder). Included by tools/CMakeLists.txt before the pack rule; it appends to
# ZANTHELO_PACK_ROOTS and ZANTHELO_PACK_DEPENDS.
add_subdirectory(effect_compiler)
set(ZANTHELO_PARTICLES_ROOT ${PROJECT_BINARY_DIR}/content-particles)
set(particles_dir ${ZANTHELO_PARTICLES_ROOT}/res-common/particles)
# The pack takes the folder as a root even before any effect is compiled into it.
file(MAKE_DIRECTORY ${particles_dir})
file(GLOB particle_sources CONFIGURE_DEPENDS ${ZANTHELO_CONTENT_DIR}/particles-src/*.xml)
zanthelo_compile_effects(OUTPUT_DIR ${particles_dir} SOURCES ${particle_sources}
                         OUTPUTS particle_effects)
# An effect whose source is gone leaves the folder, and the pack is made again without it: the
# list of names is a file the pack depends on, rewritten only when the list changes.
file(GLOB compiled_effects ${particles_dir}/*.part)
foreach(effect IN LISTS compiled_effects)
  if(NOT effect IN_LIST particle_effects)
    file(REMOVE ${effect})
  endif()
endforeach()
set(particle_names ${CMAKE_CURRENT_BINARY_DIR}/particle_effects.txt)
list(JOIN particle_effects "\n" particle_list)
file(CONFIGURE OUTPUT ${particle_names} CONTENT "${particle_list}\n")
# Their textures, drawn into res-pc/textures/particles/ of the same root.
set(particle_textures_dir ${ZANTHELO_PARTICLES_ROOT}/res-pc/textures/particles)
set(particle_textures)
foreach(name glow spark glint ring streak flare beam arrow shard puff sign_0 sign_1 sign_2 sign_3
             sign_4 sign_5 sign_6 sign_7 sign_8 sign_9 sign_dot sign_x)
  list(APPEND particle_textures ${particle_textures_dir}/${name}.png)
endforeach()
set(particle_art_face /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
add_custom_command(
  OUTPUT ${particle_textures}
  COMMAND zanthelo_particle_art --output ${ZANTHELO_PARTICLES_ROOT} --face ${particle_art_face}
  DEPENDS zanthelo_particle_art ${particle_art_face}
  COMMENT "Drawing the particle textures"
  VERBATIM)
list(APPEND ZANTHELO_PACK_ROOTS ${ZANTHELO_PARTICLES_ROOT})
list(APPEND ZANTHELO_PACK_DEPENDS ${particle_effects} ${particle_names} ${particle_textures})
