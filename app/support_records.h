// What the program writes to its support log (app/support_log.h), one call
// per event, each a single line after the stamp:
//
//   start InstallZelm 1.1.0, download folder C:\Users\ann\Downloads
//   window 正在下载"北京定额2008"...
//   http GET http://host/download/dek/a.exe status 200 length 8388608
//   http GET http://host/download/dek/a.exe no answer
//   transfer C:\Users\ann\Downloads\a.exe.part received 8388608 of 8388608 bytes in 2140 ms: complete
//   sha256 C:\Users\ann\Downloads\a.exe.part computed 9f86...0a08 expected 9f86...0a08: match
//   signature http://host/download/InstallFiles.zip: valid
//   install "C:\Users\ann\Downloads\a.exe" /auto /s: exit code 0 after 5210 ms
//
// In full, an http line is
//
//   http GET URL[ range R] status S length L[ content-range C][ etag E][ last-modified M]
//
// with " range R" when the request asked for a part (R is the Range header
// sent), and the last three when the answer carries those headers. S and L
// read "?" and "none" when the answer has no status or no Content-Length.
// Other outcomes are listed at each call.
//
// Nothing secret goes in: no keys, no headers but those above, and a URL
// that holds a user name and password has them replaced by "***". Every
// call does nothing while the log is not started and never fails its caller.
#pragma once

#include <windows.h>

#include <string>

struct TSha256Digest;

// Starts the support log in `folder` and writes the "start" line with the
// program's version.
void RecordProgramStart(const char* folder);

// `url` without the user name and password it may carry
// ("http://user:pass@host/x" gives "http://***@host/x").
std::string RedactUrl(const char* url);

// The answer to "GET url": `request` is the WinINet request handle whose
// head has arrived, or null when no answer came (a host that cannot be
// reached, a time-out, a cancel). `range` is the Range header sent, if any.
void RecordHttpAnswer(const char* url, void* request, const char* range = nullptr);

// One transfer into `localPath`: the bytes received of the `expected` ones,
// how long it took, and how it ended: "complete", "cancelled", "longer than
// announced", "not written" (the local file failed) or "incomplete" (the
// connection ended early, failed or stalled).
void RecordTransfer(const char* localPath, unsigned long long received, unsigned long expected,
                    unsigned long elapsedMs, bool complete, bool cancelled);

// A SHA-256 check of `path` against the catalogue's `expected` text:
// "sha256 PATH[ computed H] expected E: match|mismatch". `computed` is null
// when the value is not at hand (CryptoAPI refused, the file could not be
// read, or a check that tells only whether the file has the value).
void RecordHash(const char* path, const TSha256Digest* computed, const char* expected, bool matched);

// The catalogue check of the archive fetched from `baseUrl`:
// "signature BASEURLInstallFiles.zip: VERDICT", the verdict as the fetch
// words it ("valid", "invalid", "not checked (...)", "valid, but expired").
void RecordCatalogueSignature(const char* baseUrl, const char* verdict);

// An installer that ran: its command line, exit code and time taken.
void RecordInstallerEnded(const char* commandLine, unsigned long exitCode, unsigned long elapsedMs);
// An installer that did not start: its command line (or the file name when
// no command line could be made of it) and the system's error code.
void RecordInstallerNotStarted(const char* commandLine, unsigned long error);
