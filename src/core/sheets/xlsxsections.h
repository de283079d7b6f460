#pragma once

#include "core/sheets/spreadsheetreader.h"

#include <QByteArrayView>
#include <QXmlStreamReader>

#include <functional>

class XlsxPart;

// A part of which only a few sections are wanted: the root's start tag (for
// the namespaces it declares), an optional first section and a last one,
// after whose end nothing is read. Only these are given to the XML reader;
// whatever lies between them, however long, is passed over at the speed of a
// byte search. What comes before the root (declarations, a document type)
// is given too, and the reader refuses a document type. A part that is not
// UTF-8 is given whole. What is given is bounded: past maxGiven bytes the part
// is too large.
namespace XlsxSections {

using Failure = SpreadsheetReader::Failure;

struct Names {
    QByteArrayView root;
    QByteArrayView first; // may be missing; when it comes after the last, it is not read
    QByteArrayView last;
};

// Called at every start tag the XML reader reads (the root's among them):
// a failure ends the reading with it.
using Start = std::function<Failure(QXmlStreamReader &reader)>;

// Reads the sections of the part, which is open: None once the last section
// has ended, or when the part has no root or no such sections (the caller
// judges what it was given); Corrupt when the part ends inside a section.
Failure read(XlsxPart &part, const Names &names, qint64 maxGiven, const Start &start);

} // namespace XlsxSections
