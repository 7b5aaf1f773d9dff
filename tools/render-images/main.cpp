// Renders every SVG of a source folder to "<name>.png" (1x) and "<name>@2x.png" (2x) in an
// output folder. A name that already ends in "@2x" is a 2x-only picture: it is rendered
// once, at twice its size, under its own name.
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

// Turns a folder of SVG files into PNG files, each drawn by render at its default size times a
// scale. main walks the folder, lets the file name decide between one picture and two, and goes on
// after a bad file, so one failure does not hide the others. Wrong usage ends with 2, any other
// failure with 1.
static bool render(QSvgRenderer &svg, int scale, const QString &path)
{
    // A 24x16 drawing at scale 2 gets a 48x32 image, and the vectors are drawn at that size rather
    // than enlarged afterwards.
    const QSize size = svg.defaultSize() * scale;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, which would show wherever the drawing leaves gaps.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    svg.render(&p);
    // The painter must let go of the image before it is saved.
    p.end();
    return image.save(path, "PNG", 9);
}

int main(int argc, char **argv)
{
    // Text inside an SVG needs the font support that QCoreApplication does not set up.
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Render SVG pictures to 1x and @2x PNG files");
    parser.addHelpOption();
    parser.addPositionalArgument("source", "folder of .svg files");
    parser.addPositionalArgument("output", "folder for the .png files");
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "usage: render-images SOURCE OUTPUT\n";
        return 2;
    }
    const QDir src(args[0]);
    QDir out(args[1]);
    if (!out.exists() && !QDir().mkpath(args[1])) {
        err << "cannot create " << args[1] << "\n";
        return 1;
    }
    int failures = 0;
    int written = 0;
    for (const QFileInfo &fi : src.entryInfoList({"*.svg"}, QDir::Files, QDir::Name)) {
        QSvgRenderer svg(fi.absoluteFilePath());
        if (!svg.isValid()) {
            err << "not a valid SVG: " << fi.fileName() << "\n";
            ++failures;
            continue;
        }
        const QString base = fi.completeBaseName();
        bool ok;
        if (base.endsWith("@2x")) {
            ok = render(svg, 2, out.filePath(base + ".png"));
            written += 1;
        } else {
            // The 2x picture is tried only if the 1x one was saved.
            ok = render(svg, 1, out.filePath(base + ".png")) && render(svg, 2, out.filePath(base + "@2x.png"));
            written += 2;
        }
        if (!ok) {
            err << "cannot write " << base << "\n";
            ++failures;
        }
    }
    QTextStream(stdout) << written << " pictures written to " << out.absolutePath() << "\n";
    return failures ? 1 : 0;
}
