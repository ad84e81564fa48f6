// Cell-based event summaries of an outside watershed model, the
// boundary-conditions file of type 5.
//
// The file is written in fixed 10-column fields: per source and storm event
// a header line (source number in columns 1-10, event date in 11-20, a
// units flag as the last non-blank character of 21-30, the source kind in
// 31-40), category lines ("Water     ", "Sediment  ", nutrients; category in
// columns 11-20) and one closing line. A cell's runoff becomes a triangular
// hydrograph at the inflow nodes of the subwatershed that the cell's code
// names in the TOPAZ-subwatershed table; its sediment (three size classes,
// fine to coarse) rides on that hydrograph. Gully sediment joins the cell
// read before it; feedlots and point sources are passed over.
#pragma once

#include "model/state.hpp"
#include "support/text_lines.hpp"

namespace kvl {

// Code of the cell numbered n in the outside model's cell numbering.
int bc_cpt_cell_code(int n);

// Subwatershed that receives the water of cell code `code`: TW_SWID of the
// last TOPAZ-subwatershed record whose TW_NUMB is the code, else the code.
int bc_cpt_subwatershed(const Network& net, int code);

// Reads one storm event from `in`, starting at the event's first header
// line, up to the first header line of another date (left to be read again)
// or the end of the file. Each cell's water line becomes a hydrograph (the
// time to peak its duration, the base time that over 0.375, no base flow)
// carrying the summed sediment of its code, in kg, as three classes
// (BC_NSIZE = 3); shapes are built for the time step dt and BC_DURATION
// becomes the longest snapped base time. At most BC_NHYD water and BC_NHYD
// sediment records are taken.
void bc_cpt_in(TextReader& in, BoundaryValues& bc, float dt, const Network& net);

// Step evaluators: each hydrograph's discharge along its knee shape, and
// its sediment along the same shape (classes 1 to 3 that the run has),
// added at the inflow nodes of its subwatershed by their shares.
void bc_cpt_q(float t, const Network& net, BoundaryValues& bc);
void bc_cpt_qs(float t, const Network& net, const SedimentState& sed, BoundaryValues& bc);

}  // namespace kvl
