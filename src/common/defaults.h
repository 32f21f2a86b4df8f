#pragma once

#include <QString>
#include <QtGlobal>

#include <string>

// Small pieces of configuration and checking shared by the engine and the settings pages.
// GUI thread (the password texts are built once, thread-safely).

// The LAN server's port when the settings name none that is valid.
constexpr quint16 kDefaultServerPort = 49214;
// "Server/port" from the settings; kDefaultServerPort when it is missing, not a number or outside
// 1-65535 (the user is told once per run of a value that is there but invalid).
quint16 getServerPort();
// WEBRTC_CONNECT, else the installation's defaultStunServerUrl.
std::string getStunServerUrl();
// First non-loopback IPv4 address of the computer, "127.0.0.1" when there is none.
std::string getHostServer();
// Character rule of the secure-mode password (no length limits: the dialogs check those).
bool passwdCharacterType(const QString& password);
// 0: empty password, 1: too long; empty text for any other code.
QString passwordErrorText(int code);
// Value of the variable when set and not empty, else the default.
std::string getEnvVarOrDefault(const char* name, const char* defaultValue);
// Cuts the name at its first character outside [0-9a-zA-Z_-].
void usernameVerify(QString& name);
std::string getServerHostDefault();
// USERNAME (or "user"), "@", host name (or "host").
std::string getLocalPeerName();
