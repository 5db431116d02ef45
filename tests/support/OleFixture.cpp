/*
 * Writes an OLE2 compound file with libgsf: a stdio output opens Path, an MS-OLE outfile writes
 * into it, and each named stream becomes a child of the root, written and closed in turn. A failed
 * child, write or close makes the result false without stopping the loop, so the remaining
 * streams, the outfile and the sink are still closed and released.
 */
#include "OleFixture.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

bool WriteOleStreams(const char *Path, const std::vector<std::pair<std::string, std::string>> &Streams,
                     std::string &Error) {
  gsf_init();
  GError *err = nullptr;
  GsfOutput *sink = gsf_output_stdio_new(Path, &err);
  if (!sink) {
    Error = (err && err->message) ? err->message : "cannot create the file";
    if (err) g_error_free(err);
    return false;
  }
  bool ok = true;
  GsfOutfile *ole = gsf_outfile_msole_new(sink);
  for (const auto &[Name, Bytes] : Streams) {
    GsfOutput *stream = gsf_outfile_new_child(ole, Name.c_str(), FALSE);
    if (!stream) {
      ok = false;
      continue;
    }
    if (!gsf_output_write(stream, Bytes.size(), reinterpret_cast<const guint8 *>(Bytes.data()))) ok = false;
    if (!gsf_output_close(stream)) ok = false;
    g_object_unref(stream);
  }
  if (!gsf_output_close(GSF_OUTPUT(ole))) ok = false;
  g_object_unref(ole);
  // The sink is closed here only when closing the outfile left it open.
  if (!gsf_output_is_closed(sink) && !gsf_output_close(sink)) ok = false;
  g_object_unref(sink);
  if (!ok) Error = "cannot write the compound file";
  return ok;
}
