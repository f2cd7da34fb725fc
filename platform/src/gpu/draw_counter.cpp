/*
 * Counts the drawing done between Start and Stop, and where the driver offers statistics adds
 * three figures from GL queries. Each Start needs its Stop before the next one, since GL runs one
 * query of a kind at a time. Stop without Start gives empty counts.
 */
#include "platform/gpu/draw_counter.h"

#include <epoxy/gl.h>

#include "platform/window.h"

namespace platform::gpu {

DrawCounter::DrawCounter(Window& window, bool driver_statistics)
    : window_(window), driver_statistics_(driver_statistics) {}

DrawCounter::~DrawCounter() {
  if (queries_[0] != 0) glDeleteQueries(3, queries_);
}

void DrawCounter::Start() {
  counts_ = DrawCounts{};
  counting_ = true;
  if (!driver_statistics_) return;
  window_.MakeCurrent();
  // The names are made at the first count and used again for later ones; a nonzero first name
  // tells they exist.
  if (queries_[0] == 0) glGenQueries(3, queries_);
  glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, queries_[0]);
  glBeginQuery(GL_PRIMITIVES_SUBMITTED_ARB, queries_[1]);
  glBeginQuery(GL_SAMPLES_PASSED, queries_[2]);
}

DrawCounts DrawCounter::Stop() {
  if (!counting_) return DrawCounts{};
  counting_ = false;
  DrawCounts counts = counts_;
  if (!driver_statistics_) return counts;
  window_.MakeCurrent();
  glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
  glEndQuery(GL_PRIMITIVES_SUBMITTED_ARB);
  glEndQuery(GL_SAMPLES_PASSED);
  GLuint64 values[3] = {};
  // Asking for GL_QUERY_RESULT waits until the GPU has finished the counted draws, so Stop can
  // stall.
  for (int i = 0; i < 3; ++i) glGetQueryObjectui64v(queries_[i], GL_QUERY_RESULT, &values[i]);
  counts.fragments = values[0];
  counts.primitives = values[1];
  counts.samples_passed = values[2];
  counts.driver_statistics = true;
  return counts;
}

}  // namespace platform::gpu
