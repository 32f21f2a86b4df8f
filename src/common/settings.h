#pragma once

#include <QString>
#include <QVariant>

class QSettings;

// The program's INI settings file, "remote.ini" in "conf" under the application-local data
// directory. Values come back as stored: callers convert with toInt/toBool/toString/toByteArray.
// GUI thread only; creation of the single instance is safe against concurrent first calls.
class Settings
{
public:
    static Settings* instance();

    // Invalid QVariant when the key is missing (no default argument on purpose).
    QVariant value(const QString& key) const;
    bool contains(const QString& key) const;
    void setSettings(const QString& key, const QVariant& value);

    // Writes the default of every missing key, then forces the file to disk.
    void doInitialSetup();

    // Path of "remote.ini" (folder m_path plus the file name).
    QString filePath() const;

    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

private:
    Settings();
    ~Settings();

    void mkpath();
    void initSettings();
    void restrictFile() const;
    // Tells the user once when the file can be neither read nor written.
    void checkStatus() const;

    QSettings* m_settings = nullptr;
    QString m_path;
};
