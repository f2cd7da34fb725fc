#pragma once
// The online services' texts, kept scrambled in the program and made plain where they are used.
// Private to the online services.

#include <array>
#include <string>

#include "core/scramble.h"

namespace online_texts {

inline constexpr auto kHttpsPrefix = Scramble("https://");
inline constexpr auto kHttpPrefix = Scramble("http://");
inline constexpr auto kUserAgent = Scramble("Zanthelo/1.0 (Linux)");
// Sent with every request; lines end in CR LF.
inline constexpr auto kHeaderBlock = Scramble("Content-Type: text/plain; charset=us-ascii\r\n");
inline constexpr auto kVerb = Scramble("POST");

// Built-in settings. No server is built in: a game nobody pointed at a server sends nothing,
// not even a name look-up.
inline constexpr auto kScorePath = Scramble("/scores/submit");
inline constexpr auto kUploadKey = Scramble("vq7Lz-Rr2e-Xo9k-Tf4w-Hn8c");
inline constexpr auto kBannerLinkPath = Scramble("/banner/link");
inline constexpr auto kBannerImagePath = Scramble("/banner/image");

// The banner queries' fixed parameters.
inline constexpr auto kImageNameParameter = Scramble("name=1");
inline constexpr auto kParameterA = Scramble("game=zanthelo");
inline constexpr auto kParameterB = Scramble("platform=linux");

// One per interface language 0..11, then the one for any other index.
inline constexpr std::array<ScrambledText<11>, 13> kLanguageCodes = {
    Scramble("lang=en-US"), Scramble("lang=fr-FR"), Scramble("lang=it-IT"), Scramble("lang=de-DE"),
    Scramble("lang=es-ES"), Scramble("lang=ru-RU"), Scramble("lang=pl-PL"), Scramble("lang=cs-CZ"),
    Scramble("lang=ja-JP"), Scramble("lang=zh-CN"), Scramble("lang=ko-KR"), Scramble("lang=zh-TW"),
    Scramble("lang=en-US"),
};

}  // namespace online_texts
