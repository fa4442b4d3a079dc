#pragma once
// Where a row-wise demosaic puts its rows chunk by chunk, and who takes them next: the stages
// after the demosaic work on each chunk on the participant that built it, while its rows are
// still in that processor's cache, instead of reading the whole image back from memory.

namespace halvec {

class DemosaicBands {
public:
    // The memory for stored rows [first, first + count) of the image (rows of the image's stride),
    // for participant (0..participants - 1 of the demosaic's runner).
    virtual void* rowsFor(int first, int count, int participant) = 0;
    // Those rows are built, at rows (what rowsFor gave).
    virtual void built(void* rows, int first, int count, int participant) = 0;

protected:
    ~DemosaicBands() = default;
};

}  // namespace halvec
