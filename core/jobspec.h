// Everything of our own that one download goes by, copied when it starts: a
// change to the settings of whoever started it (the component's properties,
// korvalink-get's options for the next address) never reaches a download
// already under way.
#pragma once

#include "freenames.h"
#include "netsettings.h"
#include "rangesplit.h"
#include "wgetnames.h"

#include <QString>
#include <QtGlobal>

namespace korva::core
{

struct JobSpec {
    // The address, as the download asks for it first.
    QString url;

    // ---- The output file
    // A file at the name that is not the own partial of an earlier download
    // is continued after its overlapping bytes compare equal (wget -c).
    bool continueExisting = false;
    // How a free name is made when the name is taken.
    FreeNameStyle freeNames = FreeNameStyle::Parenthesized;
    // The address (without credentials, query or fragment) and the referring
    // page are recorded on the file.
    bool recordOrigin = true;
    QString originReferrer;
    // A path every file-writing download writes, as given; "-" is standard
    // output; empty: the download folder and the file name.
    QString outputDocument;
    // outputDocument keeps what it holds and the body is written after it.
    bool appendOutputDocument = false;
    // The resource is fetched from this byte on into a file of its own, never
    // continued; 0 fetches all of it.
    quint64 startPosition = 0;
    // The body of an error answer (4xx, 5xx) is saved; the download still
    // fails with the answer's status.
    bool keepErrorBody = false;

    // ---- Names
    AddressNameRule nameRule = AddressNameRule::Window;
    RestrictFileNames restrictNames;
    QString defaultPage = defaultOutputName();
    NameBytesConverter addressNameBytes;
    bool contentDisposition = true;
    bool trustServerNames = false;
    bool adjustExtension = false;

    // ---- Several connections
    int connections = 1;
    quint64 minSplitSize = defaultMinSplitSize;

    // ---- Reports
    // The progress figures are made as texts on every report.
    bool progressFigures = true;

    // ---- The network: null takes the process's defaults.
    net::NetSettingsPtr net;
};

} // namespace korva::core
