#pragma once

#include "engine/graph/KivOperation2.h"

// The scheme of the distortions about a centre (twirl, pinch, circle waves):
// every output pixel at document location p samples the input, bilinearly in
// premultiplied alpha, at the location it was moved from. With the half-axes
// (a_x, a_y) = (width, height) · scale / 2 (both the smaller one when not
// proportional) and n = (p − centre) / a, a subclass maps n to n′ and the
// source is centre + n′ · a; where it leaves n alone the pixel stays as it is.
// A half-axis of 0 counts as 0.0001 on the CPU and in the program alike.
//
// Parameters: the centre point, the width and height of the area's basis, the
// subclass's value (named by the subclass), "proportional", "scale" and
// "edgeMode". On a software renderer (or when set) the program's work runs as
// CPU loops over the worker pool instead, with the same mapping.
class KivCenteredDistortOperation : public KivOperation2 {
public:
    bool needsOutputStorageDetails() const override { return true; }
    int edgeMode() const override;
    // Every point of the rectangle's border walked through undistorted(),
    // the union grown by 2 and joined with the rectangle.
    CGRect sourceRectFromRect(CGRect rect, int inLevel) const override;
    CGRect processingRectFromRect(CGRect rect, int inLevel) const override { return sourceRectFromRect(rect, inLevel); }
    void setUniforms() override;
    void processGPU() override;
    void processCore(int core, int cores) override;
    bool writesOutputOnTheCPU() const override { return pixelLoopsOnTheCPU(); }

    // The document location the pixel at the point was moved from, with the
    // values cached by the last sourceRectFromRect.
    CGPoint undistorted(CGPoint point) const;

protected:
    struct Names {
        QString center, value, width, height;
        QString second = {};  // a second value, where the mapping has one
    };
    // The parameter names of the centre, the subclass's value(s) and the basis size.
    virtual const Names& names() const = 0;
    // The subclass's value as the mapping reads it.
    virtual double mappingValue(double value) const { return value; }
    // Maps the normalised vector in place; false where the pixel stays as it is.
    virtual bool mapNormalised(double value, double second, double& nx, double& ny) const = 0;
    // Turns the normalised vector by the angle (clockwise on screen for a positive one).
    static void turn(double angle, double& nx, double& ny);
    // The program's file; it gets the uniforms "center", "proportional", "scale",
    // the width and height, and the value(s) under the parameters' names.
    void initWithProgram(const QString& fragmentShader);

private:
    struct Mapping {
        CGPoint center = CGPointZero;
        double ax = 0, ay = 0;
        double value = 0;
        double second = 0;
    };
    // The mapping for the given half-axes source (integers as the source
    // rectangle reads them, or the values as the program reads them).
    Mapping mappingFromParameters(bool truncatedSize) const;
    // The input's document rectangle, trimmed when that is all it carries.
    CGRect inputRectInDocumentSpace() const;
    CGPoint undistortedWith(const Mapping& mapping, CGPoint point) const;
    bool runOnTheCPU();

    mutable Mapping cached_;
    Mapping pass_;
};
