#pragma once
// Opening web links in the player's browser, in place of ShellExecuteA.

#include <string>
#include <string_view>

namespace platform {

// True when the text is an http or https URL without blanks or control characters.
bool IsWebLink(std::string_view url);

// Starts xdg-open with the URL as its one argument (no shell). Anything that is not a web link
// is refused and logged. True when the opener was started.
[[nodiscard]] bool OpenWebLink(std::string_view url);

// Test hook: while set, the launcher receives the URL instead of xdg-open being started.
using LinkLauncher = bool (*)(void* user, const std::string& url);
void SetLinkLauncher(LinkLauncher launcher, void* user);

}  // namespace platform
