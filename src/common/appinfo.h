#pragma once

// Identity of the program. The organisation and application names decide where Qt's standard
// paths put the settings and the records database, so every entry point (main, tools, tests that
// touch those files) must apply them before the first Settings or DBManager use.
namespace AppInfo {
inline constexpr char kOrganization[] = "nimbra";
inline constexpr char kApplicationName[] = "velmo-remote-assistance";
inline constexpr char kDisplayName[] = "Remote Assistance";
inline constexpr char kVersion[] = RA_APP_VERSION;

// Sets organisation, application name and version on the (already created) application object.
void apply();
}  // namespace AppInfo
