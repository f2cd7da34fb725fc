#pragma once
// Where audio meets the layers around it: the file layer under the sample handlers, and the
// player profile's calls into the audio device. The game object installs both at start-up, on
// the main thread, before anything loads a sound.

namespace Audio {

// Sound files are opened through IO::File as resources: the mounted archives first, then the
// working folder.
void InstallFileSampleOpener();

// PlayerProfile::SetEffectsVolume and SetMusicVolume reach the audio device's gain groups.
void InstallProfileLinks();

}  // namespace Audio
