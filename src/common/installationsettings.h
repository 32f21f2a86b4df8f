#pragma once

#include <QByteArray>
#include <QString>

#include <string>

// Settings fixed by the installation, not by the user: read from one INI file shipped with the
// program ("remote-assistance.conf", keys `encryptionKey` and `defaultStunServerUrl`). The file is
// looked up in this order:
//   1. the path in the environment variable REMOTE_ASSISTANCE_INSTALLATION_FILE (tests, packagers);
//   2. "remote-assistance.conf" next to the executable (the build copies it there);
//   3. the path compiled in at configure time (CMake cache variable RA_INSTALLATION_SETTINGS_FILE).
// The values are read once, on first use, and are then constant for the process; any thread.
class InstallationSettings
{
public:
    struct Values {
        QByteArray encryptionKey;      // exactly 16 ASCII bytes, or empty when missing/invalid
        std::string defaultStunServerUrl;  // empty when missing
    };

    // AES-128 key and vector of signaling::Encryptor for stored data, "udata" and the
    // secure-mode password. Empty (and a warning logged once) when the file lacks a valid key.
    static QByteArray encryptionKey();
    // Public STUN server URI used when neither the signaling service nor WEBRTC_CONNECT gives one.
    static std::string defaultStunServerUrl();

    // The file that the lookup above chooses now (not cached).
    static QString locate();
    // Reads and checks one file; logs what is wrong with it.
    static Values load(const QString& path);

private:
    static const Values& values();
};
