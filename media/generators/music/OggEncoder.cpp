// OggEncoder.cpp - libvorbis (vorbisenc) encoding of the generated music. This program links
// libvorbis; the saver may link Tremor, which exports the same symbols, so they never share a binary.
#include "OggEncoder.h"

#include <cstdio>
#include <vorbis/vorbisenc.h>

namespace {

const int kSerial = 0x48414c43;  // fixed: the same sources give the same bytes

// A page counts as written only when header and body both went out in full. A short write of the
// header gives false at once and leaves the body unwritten.
bool WritePage(FILE* f, const ogg_page& og) {
    return fwrite(og.header, 1, og.header_len, f) == (size_t)og.header_len &&
           fwrite(og.body, 1, og.body_len, f) == (size_t)og.body_len;
}

// The bytes are copied because op.packet points into libvorbis's own buffers, which its next calls
// may reuse. Only the data and the granule position are kept; WriteOgg works out the packet number
// and the stream flags again.
void Keep(const ogg_packet& op, std::vector<VorbisPacket>* packets) {
    VorbisPacket p;
    p.bytes.assign((const char*)op.packet, (size_t)op.bytes);
    p.granulepos = op.granulepos;
    packets->push_back(std::move(p));
}

}  // namespace

bool EncodeVorbis(const std::vector<float>& interleaved, int channels, int rate, float quality,
                  std::vector<VorbisPacket>* packets) {
    packets->clear();
    vorbis_info vi;
    vorbis_info_init(&vi);
    // At this point only vi has been set up, so it alone is cleared, and packets stays empty.
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "TITLE", "Halcyra ambient loop");
    vorbis_comment_add_tag(&vc, "ENCODER", "halcyra-music");

    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);

    ogg_packet header, headerComm, headerCode;
    vorbis_analysis_headerout(&vd, &vc, &header, &headerComm, &headerCode);
    Keep(header, packets);
    Keep(headerComm, packets);
    Keep(headerCode, packets);

    const long frames = (long)(interleaved.size() / channels);
    const long chunk = 4096;
    long pos = 0;
    bool bDone = false;
    // The loop ends on the encoder's end-of-stream packet, not when the input runs out, because
    // libvorbis holds samples back for its overlapping blocks. For 10000 frames the turns feed
    // 4096, 4096 and 1808 frames, then 0.
    while (!bDone) {
        long n = frames - pos < chunk ? frames - pos : chunk;
        if (n > 0) {
            float** buf = vorbis_analysis_buffer(&vd, (int)n);
            for (long i = 0; i < n; i++)
                for (int c = 0; c < channels; c++) buf[c][i] = interleaved[(pos + i) * channels + c];
            vorbis_analysis_wrote(&vd, (int)n);
            pos += n;
        } else {
            // Writing zero frames tells libvorbis that the input is over; it then releases its
            // remaining blocks and marks the last packet with e_o_s.
            vorbis_analysis_wrote(&vd, 0);
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            // With nullptr the packet goes through the bitrate manager, so it is collected by
            // vorbis_bitrate_flushpacket below.
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                Keep(op, packets);
                bDone |= op.e_o_s != 0;
            }
        }
    }

    // Torn down in reverse order of setup, since the block refers to vd and vd refers to vi.
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    // Three packets are headers, so success needs at least one audio packet.
    return packets->size() > 3;
}

bool WriteOgg(const char* path, const std::vector<VorbisPacket>& packets, int64_t endFrame) {
    // Checked before fopen, so a list without audio leaves an existing file untouched.
    if (packets.size() < 4) return false;
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    ogg_stream_state os;
    ogg_stream_init(&os, kSerial);
    bool ok = true;
    ogg_page og;
    for (size_t i = 0; i < packets.size(); i++) {
        ogg_packet op = {};
        // The packet is only borrowed: ogg_stream_packetin copies the bytes, so the const data is
        // not modified.
        op.packet = (unsigned char*)packets[i].bytes.data();
        op.bytes = (long)packets[i].bytes.size();
        op.b_o_s = i == 0;
        op.granulepos = packets[i].granulepos;
        op.packetno = (ogg_int64_t)i;
        bool bLast = i + 1 == packets.size();
        // With endFrame 10000 and packets ending at 9600 and 10176, the second is relabelled 10000
        // and closes the stream; later packets are left out. If none reaches endFrame, the list's
        // own last packet ends it.
        if (i >= 3 && endFrame > 0 && op.granulepos >= endFrame) {
            op.granulepos = endFrame;
            bLast = true;
        }
        op.e_o_s = bLast;
        ogg_stream_packetin(&os, &op);
        // The headers end their page, so the audio starts on a fresh one.
        if (i == 2 || bLast) {
            while (ogg_stream_flush(&os, &og) != 0) ok = ok && WritePage(f, og);
        } else {
            while (ogg_stream_pageout(&os, &og) != 0) ok = ok && WritePage(f, og);
        }
        if (bLast) break;
    }
    ogg_stream_clear(&os);
    // Buffered data may reach the disk only here, so a failed close also fails the write.
    if (fclose(f) != 0) ok = false;
    return ok;
}

bool WriteOggVorbis(const char* path, const std::vector<float>& interleaved, int channels, int rate,
                    float quality) {
    std::vector<VorbisPacket> packets;
    return EncodeVorbis(interleaved, channels, rate, quality, &packets) && WriteOgg(path, packets);
}
