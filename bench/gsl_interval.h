// The job of add() written the way a C programmer would with GSL: a ring of
// the last ten samples, gsl_fit_linear over them with time taken relative to
// the oldest, then the same extrapolation, ceilings and floor.
#ifndef QUILLFEN_BENCH_GSL_INTERVAL_H
#define QUILLFEN_BENCH_GSL_INTERVAL_H

namespace quillfen::bench {

class GslInterval {
  public:
    void clear() { filled_ = 0; }
    double add(double x, double y);

  private:
    static constexpr int kCapacity = 10;
    double xs_[kCapacity]{};
    double ys_[kCapacity]{};
    int next_ = 0;    // slot the next sample goes to
    int filled_ = 0;  // samples held
};

}  // namespace quillfen::bench

#endif
