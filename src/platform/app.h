#pragma once
/// Application services: quit, the system browser, settings.

#include <string>
#include <string_view>

namespace dh::app {

/// Ends the run after the current frame.
void quit();
bool quit_requested();

/// Opens an http or https address in the system browser (never through a shell). Anything
/// else is refused with a log line. Returns whether it was handed to the browser.
bool open_url(std::string_view url);
/// Whether open_url would open url: http:// or https:// and something after, with no spaces
/// or control characters. Scene and settings checks use it, so a bad address is refused at
/// load rather than on the click.
bool is_web_address(std::string_view url);

/// A text setting from the settings file ("url1", "banner_unit", "interstitial_unit"); "" when
/// absent.
std::string setting(std::string_view key);

}  // namespace dh::app
