// The output paths that the running transfers of one component write, so that
// two of them never write one file. Shared by the component and its
// transfers, which may outlive it.
#pragma once

#include <QSet>
#include <QString>
#include <memory>

namespace korva
{

class OutputReservations
{
public:
    // False when path is reserved already.
    bool reserve(const QString& path)
    {
        if (paths_.contains(path))
            return false;
        paths_.insert(path);
        return true;
    }
    void release(const QString& path)
    {
        paths_.remove(path);
    }
    bool isReserved(const QString& path) const
    {
        return paths_.contains(path);
    }

private:
    // Full paths as joinOutputPath gives them.
    QSet<QString> paths_;
};

using OutputReservationsPtr = std::shared_ptr<OutputReservations>;

} // namespace korva
