// Writes korvalink-get's manual page and bash completion into a folder, at
// build time.
#include "docs.h"

#include <QFile>
#include <QString>
#include <cstdio>

namespace
{

bool writeText(const QString& path, const QString& text)
{
    QFile file(path);
    // QFile::write returns the number of bytes taken, or -1 on failure, so it is compared with the
    // size of the UTF-8 bytes and not with the count of characters.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(text.toUtf8()) == text.toUtf8().size();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvalink-get-docs FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // FOLDER must exist, because opening a file creates no folders.
    if (!writeText(folder + "/korvalink-get.1", korva::cli::manPage()) ||
        !writeText(folder + "/korvalink-get.bash", korva::cli::bashCompletion())) {
        std::fprintf(stderr, "korvalink-get-docs: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
