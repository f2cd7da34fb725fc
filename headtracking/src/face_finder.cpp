/*
 * Makes face finders through a factory function, preferring one registered by the program itself
 * and otherwise looking it up in the face tracking module.
 */
#include <atomic>

#include "headtracking/face_tracking.h"
#include "platform/module.h"

namespace {

// Constant-initialised before any dynamic initialiser runs, so a registration made during another
// file's static initialisation is not overwritten.
std::atomic<MakeFaceFinderFunction> linked_make{nullptr};

MakeFaceFinderFunction FindMake(std::string* error) {
  if (MakeFaceFinderFunction make = linked_make.load()) return make;
  return reinterpret_cast<MakeFaceFinderFunction>(
      platform::ModuleSymbol(kFaceTrackingModule, kFaceTrackingModuleEntry, error));
}

}  // namespace

bool FaceFinderAvailable(std::string* error) {
  return FindMake(error) != nullptr;
}

std::unique_ptr<FaceFinder> MakeFaceFinder(int32_t width, int32_t height) {
  MakeFaceFinderFunction make = FindMake(nullptr);
  if (make == nullptr) return nullptr;
  return std::unique_ptr<FaceFinder>(make(width, height));
}

void UseLinkedFaceFinder(MakeFaceFinderFunction make) {
  linked_make.store(make);
}
