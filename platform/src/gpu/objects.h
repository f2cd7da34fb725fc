#pragma once
// What the GPU objects' files share: the deletion of a GL name from any thread, and the vertex
// inputs' fixed locations that every program binds.

#include <cstdint>

namespace platform::gpu {

// Deletes a GL name made in that context generation: at once on the render thread, else from
// the main-thread queue; nothing once the context is gone. Any thread.
void DeleteGlName(uint32_t name, uint64_t generation, void (*gl_delete)(uint32_t name));

// Binds every vertex input's name to its fixed location (AttributeLocation) in a program about
// to be linked. Render thread.
void BindAttributeLocations(uint32_t program);

}  // namespace platform::gpu
