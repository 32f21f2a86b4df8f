#pragma once

// Base of process-wide objects that are created on first use and destroyed at normal exit:
//
//   class FileTransfer : public QObject, public Singleton<FileTransfer> {
//       friend class Singleton<FileTransfer>;
//       FileTransfer();
//       ...
//   };
//   FileTransfer::instance()->...
//
// Creation is safe against concurrent first calls (function-local static); the object lives on
// the thread that made the first call.
template <typename T>
class Singleton
{
public:
    static T* instance()
    {
        static T object;
        return &object;
    }

    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

protected:
    Singleton() = default;
    virtual ~Singleton() = default;
};
