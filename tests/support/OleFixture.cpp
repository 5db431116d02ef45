#include "OleFixture.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

bool WriteOleStreams(const char *Path, const std::vector<std::pair<std::string, std::string>> &Streams,
                     std::string &Error) {
  gsf_init();
  GError *Err = nullptr;
  GsfOutput *Sink = gsf_output_stdio_new(Path, &Err);
  if (!Sink) {
    Error = (Err && Err->message) ? Err->message : "cannot create the file";
    if (Err) g_error_free(Err);
    return false;
  }
  bool Ok = true;
  GsfOutfile *Ole = gsf_outfile_msole_new(Sink);
  for (const auto &[Name, Bytes] : Streams) {
    GsfOutput *Stream = gsf_outfile_new_child(Ole, Name.c_str(), FALSE);
    if (!Stream) {
      Ok = false;
      continue;
    }
    if (!gsf_output_write(Stream, Bytes.size(), reinterpret_cast<const guint8 *>(Bytes.data()))) Ok = false;
    if (!gsf_output_close(Stream)) Ok = false;
    g_object_unref(Stream);
  }
  if (!gsf_output_close(GSF_OUTPUT(Ole))) Ok = false;
  g_object_unref(Ole);
  if (!gsf_output_is_closed(Sink) && !gsf_output_close(Sink)) Ok = false;
  g_object_unref(Sink);
  if (!Ok) Error = "cannot write the compound file";
  return Ok;
}
