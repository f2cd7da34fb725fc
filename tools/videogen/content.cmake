# The intro video in res-pc/videos/ (the "videos" folder), made at build time by
# zanthelo_videogen_tool and ffmpeg; the test videos in test-videos/ (target video_fixtures) and
# the Ogg decoder's fuzz seeds. Included by tools/CMakeLists.txt before the pack rule; it appends
# to ZANTHELO_PACK_ROOTS and ZANTHELO_PACK_DEPENDS.
find_program(ZANTHELO_FFMPEG ffmpeg REQUIRED)
set(ZANTHELO_VIDEO_ROOT ${PROJECT_BINARY_DIR}/content-video)
set(ZANTHELO_INTRO_VIDEO ${ZANTHELO_VIDEO_ROOT}/res-pc/videos/intro.ogv)
# What the intro's pictures hold, for the tests.
set(ZANTHELO_INTRO_FACTS ${PROJECT_BINARY_DIR}/video-facts/intro.txt)
set(ZANTHELO_VIDEO_SEEDS ${PROJECT_BINARY_DIR}/fuzz/seeds/ogg_video_fuzz)
set(intro_title_face /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
add_custom_command(
  OUTPUT ${ZANTHELO_INTRO_VIDEO} ${ZANTHELO_INTRO_FACTS}
  COMMAND zanthelo_videogen_tool --ffmpeg ${ZANTHELO_FFMPEG} --intro ${ZANTHELO_INTRO_VIDEO}
          --title-face ${intro_title_face} --facts ${ZANTHELO_INTRO_FACTS}
  DEPENDS zanthelo_videogen_tool ${intro_title_face}
  COMMENT "Drawing and encoding the intro video"
  VERBATIM)
# The black under the video, where a display taller than 16:9 shows bars.
set(intro_backdrop ${ZANTHELO_VIDEO_ROOT}/res-pc/uitextures/intro_backdrop.png)
add_custom_command(
  OUTPUT ${intro_backdrop}
  COMMAND zanthelo_videogen_tool --backdrop ${intro_backdrop}
  DEPENDS zanthelo_videogen_tool
  VERBATIM)
list(APPEND ZANTHELO_PACK_ROOTS ${ZANTHELO_VIDEO_ROOT})
list(APPEND ZANTHELO_PACK_DEPENDS ${ZANTHELO_INTRO_VIDEO} ${intro_backdrop})

set(ZANTHELO_TEST_VIDEOS ${PROJECT_BINARY_DIR}/test-videos)
set(test_videos)
foreach(name av.ogv silent.ogv sound.ogg av.webm av.mp4 av.avi sound.mkv late_sound.mkv facts.txt)
  list(APPEND test_videos ${ZANTHELO_TEST_VIDEOS}/${name})
endforeach()
add_custom_command(
  OUTPUT ${test_videos}
  COMMAND zanthelo_videogen_tool --ffmpeg ${ZANTHELO_FFMPEG} --fixtures ${ZANTHELO_TEST_VIDEOS}
  DEPENDS zanthelo_videogen_tool
  COMMENT "Encoding the test videos"
  VERBATIM)
# The fuzz seeds are small videos: the decoders of the intro's 1280 x 720 take so long to set up
# under the sanitizers that a seed of it slows every input to a crawl. The small test video whole,
# and its first pages: the headers and a few pictures, cut inside a page.
add_custom_command(
  OUTPUT ${ZANTHELO_VIDEO_SEEDS}/av.ogv ${ZANTHELO_VIDEO_SEEDS}/av_head.ogv
  COMMAND ${CMAKE_COMMAND} -E copy ${ZANTHELO_TEST_VIDEOS}/av.ogv ${ZANTHELO_VIDEO_SEEDS}/av.ogv
  COMMAND ${CMAKE_COMMAND} -E copy ${ZANTHELO_TEST_VIDEOS}/av.ogv
          ${ZANTHELO_VIDEO_SEEDS}/av_head.ogv
  COMMAND truncate -s 9216 ${ZANTHELO_VIDEO_SEEDS}/av_head.ogv
  DEPENDS ${ZANTHELO_TEST_VIDEOS}/av.ogv
  VERBATIM)
add_custom_target(video_fixtures DEPENDS ${test_videos} ${ZANTHELO_INTRO_FACTS})
add_custom_target(video_fuzz_seeds
  DEPENDS ${ZANTHELO_VIDEO_SEEDS}/av.ogv ${ZANTHELO_VIDEO_SEEDS}/av_head.ogv)
