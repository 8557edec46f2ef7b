<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>qtesk::shell::AboutDialog</name>
    <message>
        <source>About QTesk</source>
        <translation>Über QTesk</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Quillmoss&apos;s Tesk Version 2</source>
        <translation>Quillmoss&apos; Tesk Version 2</translation>
    </message>
    <message>
        <source>Idea by Quillmoss; designed and written by the QTesk team</source>
        <translation>Idee von Quillmoss; entworfen und geschrieben vom QTesk-Team</translation>
    </message>
    <message>
        <source>See the README; report problems on the issue tracker</source>
        <translation>Siehe README; Probleme bitte im Issue-Tracker melden</translation>
    </message>
    <message>
        <source>Thanks to all who try it and report what they find</source>
        <translation>Danke allen, die es ausprobieren und berichten, was sie finden</translation>
    </message>
    <message>
        <source>QTesk</source>
        <translation>QTesk</translation>
    </message>
    <message>
        <source>The program&apos;s logo</source>
        <translation>Das Logo des Programms</translation>
    </message>
    <message>
        <source>Closes the About box</source>
        <translation>Schließt das Fenster „Über QTesk“</translation>
    </message>
</context>
<context>
    <name>qtesk::shell::DimensionsDialog</name>
    <message>
        <source>Diminsions</source>
        <translation>Abmessungen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Please enter the Diminsions of this picture</source>
        <translation>Bitte geben Sie die Abmessungen dieses Bildes ein</translation>
    </message>
    <message>
        <source>Width</source>
        <translation>Breite</translation>
    </message>
    <message>
        <source>The image&apos;s width in pixels, a multiple of 64</source>
        <translation>Die Breite des Bildes in Pixeln, ein Vielfaches von 64</translation>
    </message>
    <message>
        <source>Height</source>
        <translation>Höhe</translation>
    </message>
    <message>
        <source>The image&apos;s height in pixels, a multiple of 64</source>
        <translation>Die Höhe des Bildes in Pixeln, ein Vielfaches von 64</translation>
    </message>
    <message>
        <source>Opens the image at this width and height</source>
        <translation>Öffnet das Bild mit dieser Breite und Höhe</translation>
    </message>
    <message>
        <source>Keeps the image you had</source>
        <translation>Behält das bisherige Bild</translation>
    </message>
    <message>
        <source>&amp;Height:</source>
        <translation>&amp;Höhe:</translation>
    </message>
    <message>
        <source>&amp;Width:</source>
        <translation>&amp;Breite:</translation>
    </message>
    <message>
        <source>No size fits the file&apos;s %1 bytes</source>
        <translation>Keine Größe passt zu den %1 Bytes der Datei</translation>
    </message>
    <message>
        <source>Sizes that fit the file&apos;s %1 bytes:</source>
        <translation>Größen, die zu den %1 Bytes der Datei passen:</translation>
    </message>
</context>
<context>
    <name>qtesk::shell::MainDialog</name>
    <message>
        <source>Quillmoss&apos;s Tesk</source>
        <translation>Quillmoss&apos; Tesk</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>Ö&amp;ffnen...</translation>
    </message>
    <message>
        <source>&amp;Tesk</source>
        <translation>&amp;Tesk</translation>
    </message>
    <message>
        <source>&amp;Preview</source>
        <translation>&amp;Vorschau</translation>
    </message>
    <message>
        <source>&amp;About QTesk...</source>
        <translation>Ü&amp;ber QTesk...</translation>
    </message>
    <message>
        <source>Cuts an 8-bit raw image into tiles of 64 × 64 pixels</source>
        <translation>Zerlegt ein 8-Bit-Rohbild in Kacheln von 64 × 64 Pixeln</translation>
    </message>
    <message>
        <source>Chooses a raw image and asks for its width and height</source>
        <translation>Wählt ein Rohbild und fragt nach seiner Breite und Höhe</translation>
    </message>
    <message>
        <source>Writes the image&apos;s tiles as files of their own, after asking for their base name</source>
        <translation>Schreibt die Kacheln des Bildes als eigene Dateien, nachdem es nach ihrem Grundnamen gefragt hat</translation>
    </message>
    <message>
        <source>Shows the image at its own size under the grid of its tiles</source>
        <translation>Zeigt das Bild in seiner eigenen Größe unter dem Raster seiner Kacheln</translation>
    </message>
    <message>
        <source>Preview area</source>
        <translation>Vorschaufläche</translation>
    </message>
    <message>
        <source>Where the preview begins; never shown</source>
        <translation>Wo die Vorschau beginnt; wird nie gezeigt</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>How many of the tiles are written</source>
        <translation>Wie viele der Kacheln geschrieben sind</translation>
    </message>
    <message>
        <source>QTesk</source>
        <translation>QTesk</translation>
    </message>
    <message>
        <source>The program&apos;s logo: a click on it opens the About box</source>
        <translation>Das Logo des Programms: Ein Klick darauf öffnet das Fenster „Über QTesk“</translation>
    </message>
    <message>
        <source>&amp;Join tiles...</source>
        <translation>&amp;Kacheln zusammenfügen...</translation>
    </message>
    <message>
        <source>What the last split wrote</source>
        <translation>Was das letzte Zerlegen geschrieben hat</translation>
    </message>
    <message>
        <source>What the split wrote</source>
        <translation>Was das Zerlegen geschrieben hat</translation>
    </message>
</context>
<context>
    <name>qtesk::shell::Messages</name>
    <message>
        <source>Error opening file %1</source>
        <translation>Fehler beim Öffnen der Datei %1</translation>
    </message>
    <message>
        <source>Image file is too large: %1</source>
        <translation>Die Bilddatei ist zu groß: %1</translation>
    </message>
    <message>
        <source>Error reading file %1</source>
        <translation>Fehler beim Lesen der Datei %1</translation>
    </message>
    <message>
        <source>Not enough memory to open %1</source>
        <translation>Nicht genug Speicher, um %1 zu öffnen</translation>
    </message>
    <message>
        <source>Palette file %1 is shorter than 768 bytes and is not used</source>
        <translation>Die Palettendatei %1 ist kürzer als 768 Bytes und wird nicht verwendet</translation>
    </message>
    <message>
        <source>Sizes must not be negative</source>
        <translation>Die Maße dürfen nicht negativ sein</translation>
    </message>
    <message>
        <source>Sizes are too large</source>
        <translation>Die Maße sind zu groß</translation>
    </message>
    <message>
        <source>Sizes are not divisble by 64</source>
        <translation>Die Maße sind nicht durch 64 teilbar</translation>
    </message>
    <message>
        <source>Image size, and Image file size, do not match</source>
        <translation>Bildgröße und Größe der Bilddatei passen nicht zusammen</translation>
    </message>
    <message>
        <source>Error writing file %1</source>
        <translation>Fehler beim Schreiben der Datei %1</translation>
    </message>
    <message>
        <source>Error writing file %1: it is the image being split</source>
        <translation>Fehler beim Schreiben der Datei %1: Sie ist das Bild, das zerlegt wird</translation>
    </message>
    <message>
        <source>Error writing file %1: it is the palette of the image being split</source>
        <translation>Fehler beim Schreiben der Datei %1: Sie ist die Palette des Bildes, das zerlegt wird</translation>
    </message>
    <message>
        <source>Please enter the base name</source>
        <translation>Bitte geben Sie den Grundnamen ein</translation>
    </message>
    <message>
        <source>Raw Files (*.raw)</source>
        <translation>Raw-Dateien (*.raw)</translation>
    </message>
    <message>
        <source>All files (*.*)</source>
        <translation>Alle Dateien (*.*)</translation>
    </message>
    <message>
        <source>Base name</source>
        <translation>Grundname</translation>
    </message>
    <message>
        <source>The split was stopped before its first tile</source>
        <translation>Das Zerlegen wurde vor der ersten Kachel angehalten</translation>
    </message>
    <message>
        <source>The split was stopped: %1 of %2 tiles in %3</source>
        <translation>Das Zerlegen wurde angehalten: %1 von %2 Kacheln in %3</translation>
    </message>
    <message>
        <source>1 file, %1</source>
        <translation>1 Datei, %1</translation>
    </message>
    <message>
        <source>%1 files, %2 to %3</source>
        <translation>%1 Dateien, %2 bis %3</translation>
    </message>
    <message>
        <source>No tiles: the image is empty</source>
        <translation>Keine Kacheln: das Bild ist leer</translation>
    </message>
    <message>
        <source>1 tile in %1</source>
        <translation>1 Kachel in %1</translation>
    </message>
    <message>
        <source>%1 tiles in %2</source>
        <translation>%1 Kacheln in %2</translation>
    </message>
    <message>
        <source>PNG file %1 is damaged: %2</source>
        <translation>PNG-Datei %1 ist beschädigt: %2</translation>
    </message>
    <message>
        <source>PNG file %1 ends before its image does</source>
        <translation>PNG-Datei %1 endet vor ihrem Bild</translation>
    </message>
    <message>
        <source>PNG file %1 has a pixel of a colour its palette does not hold</source>
        <translation>PNG-Datei %1 hat ein Pixel in einer Farbe, die ihre Palette nicht enthält</translation>
    </message>
    <message>
        <source>PNG file %1 is neither an indexed nor a grey image without alpha</source>
        <translation>PNG-Datei %1 ist weder ein indiziertes noch ein graues Bild ohne Alphakanal</translation>
    </message>
    <message>
        <source>PNG file %1 has %2-bit samples; save it with 8 bits</source>
        <translation>PNG-Datei %1 hat %2-Bit-Werte; speichern Sie sie mit 8 Bit</translation>
    </message>
    <message>
        <source>Manifest %1 named tiles this split wrote over, and was removed</source>
        <translation>Manifest %1 nannte Kacheln, die dieses Zerlegen überschrieben hat, und wurde entfernt</translation>
    </message>
    <message>
        <source>PNG file %1 is too large: %2</source>
        <translation>PNG-Datei %1 ist zu groß: %2</translation>
    </message>
    <message>
        <source>PNG file %1 is interlaced and too large to read: %2; save it without interlacing</source>
        <translation>PNG-Datei %1 ist verschachtelt (interlaced) und zu groß zum Lesen: %2; speichern Sie sie ohne Interlacing</translation>
    </message>
    <message>
        <source>PNG file %1 says it is %2, more than its bytes can hold</source>
        <translation>PNG-Datei %1 gibt %2 an, mehr als ihre Bytes fassen</translation>
    </message>
    <message>
        <source>PNG tiles with a manifest</source>
        <translation>PNG-Kacheln mit Manifest</translation>
    </message>
    <message>
        <source>Error writing file %1: it is %2, which the join reads</source>
        <translation>Fehler beim Schreiben der Datei %1: sie ist %2, die beim Zusammenfügen gelesen wird</translation>
    </message>
    <message>
        <source>Error writing file %1: it is %2, which the join writes too</source>
        <translation>Fehler beim Schreiben der Datei %1: sie ist %2, die beim Zusammenfügen ebenfalls geschrieben wird</translation>
    </message>
    <message>
        <source>Tile file %1 holds %2 bytes, not 4096</source>
        <translation>Die Kacheldatei %1 enthält %2 Bytes, nicht 4096</translation>
    </message>
    <message>
        <source>Palette file %1 holds %2 bytes, not 768</source>
        <translation>Die Palettendatei %1 enthält %2 Bytes, nicht 768</translation>
    </message>
    <message>
        <source>Error writing file %1: it is one of the tiles being joined</source>
        <translation>Fehler beim Schreiben der Datei %1: sie ist eine der Kacheln, die zusammengefügt werden</translation>
    </message>
    <message>
        <source>Error writing file %1: the palette would be written over the image</source>
        <translation>Fehler beim Schreiben der Datei %1: die Palette würde das Bild überschreiben</translation>
    </message>
    <message>
        <source>%1 tiles were found, but an image of this size has %2</source>
        <translation>%1 Kacheln wurden gefunden, aber ein Bild dieser Größe hat %2</translation>
    </message>
    <message>
        <source>The tiles&apos; palette copies are not all alike (%1 is missing or differs), so no palette is written</source>
        <translation>Die Palettenkopien der Kacheln sind nicht alle gleich (%1 fehlt oder weicht ab), daher wird keine Palette geschrieben</translation>
    </message>
    <message>
        <source>The image name %1 is too short to name a palette beside it</source>
        <translation>Der Bildname %1 ist zu kurz, um eine Palette daneben zu benennen</translation>
    </message>
    <message>
        <source>The tiles have no palette, but %1 lies beside the image from before; it is left as it is</source>
        <translation>Die Kacheln haben keine Palette, aber %1 liegt noch von früher neben dem Bild; sie bleibt, wie sie ist</translation>
    </message>
    <message>
        <source>The palette copy %1 is older than every tile and may be left from an earlier split; the palette is written all the same</source>
        <translation>Die Palettenkopie %1 ist älter als alle Kacheln und stammt vielleicht von einer früheren Zerlegung; die Palette wird trotzdem geschrieben</translation>
    </message>
    <message>
        <source>PNG file %1 is %2 x %3, not a 64 x 64 tile</source>
        <translation>Die PNG-Datei %1 ist %2 x %3 groß, keine Kachel von 64 x 64</translation>
    </message>
    <message>
        <source>PNG file %1 has a partly transparent pixel at %2, which no index stands for</source>
        <translation>Die PNG-Datei %1 hat bei %2 ein teilweise transparentes Pixel, für das kein Index steht</translation>
    </message>
    <message>
        <source>PNG file %1 has the colour %2 at %3, which the palette does not hold</source>
        <translation>Die PNG-Datei %1 hat bei %3 die Farbe %2, die die Palette nicht enthält</translation>
    </message>
    <message>
        <source>PNG file %1 has the colour %2 at %3, which the palette holds at several indices; the lowest, %4, is taken</source>
        <translation>Die PNG-Datei %1 hat bei %3 die Farbe %2, die die Palette an mehreren Indizes enthält; der niedrigste, %4, wird genommen</translation>
    </message>
    <message>
        <source>The lowest index was taken so in %1 more tiles too</source>
        <translation>Der niedrigste Index wurde ebenso in %1 weiteren Kacheln genommen</translation>
    </message>
    <message>
        <source>No palette can be told from the tiles: they have all been saved again since the split, or carry different ones</source>
        <translation>Aus den Kacheln lässt sich keine Palette ablesen: alle wurden seit der Zerlegung neu gespeichert oder tragen verschiedene</translation>
    </message>
    <message>
        <source>Tile file %1 is a link out of the folder of the manifest %2</source>
        <translation>Die Kacheldatei %1 ist eine Verknüpfung aus dem Ordner des Manifests %2 heraus</translation>
    </message>
    <message>
        <source>Manifest %1 is no longer true of the tiles beside it: a later split has written over them</source>
        <translation>Das Manifest %1 stimmt nicht mehr für die Kacheln daneben: eine spätere Zerlegung hat sie überschrieben</translation>
    </message>
    <message>
        <source>File %1 is not a manifest as a split writes one</source>
        <translation>Die Datei %1 ist kein Manifest, wie es eine Zerlegung schreibt</translation>
    </message>
    <message>
        <source>%1 is written, %2 x %3 pixels, from its one tile.</source>
        <translation>%1 ist geschrieben, %2 x %3 Pixel, aus seiner einen Kachel.</translation>
    </message>
    <message>
        <source>%1 is written, %2 x %3 pixels, from %4 tiles.</source>
        <translation>%1 ist geschrieben, %2 x %3 Pixel, aus %4 Kacheln.</translation>
    </message>
    <message>
        <source>Its palette is inside it.</source>
        <translation>Seine Palette steckt darin.</translation>
    </message>
    <message>
        <source>Its palette is %1.</source>
        <translation>Seine Palette ist %1.</translation>
    </message>
    <message>
        <source>No tile has changed since the split.</source>
        <translation>Seit der Zerlegung hat sich keine Kachel geändert.</translation>
    </message>
    <message>
        <source>Changed since the split: %1.</source>
        <translation>Seit der Zerlegung geändert: %1.</translation>
    </message>
    <message>
        <source>&amp;Open it</source>
        <translation>Ö&amp;ffnen</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>Manifest of a split (*.json)</source>
        <translation>Manifest einer Zerlegung (*.json)</translation>
    </message>
    <message>
        <source>A tile of a folder of tiles (*.png *.raw)</source>
        <translation>Eine Kachel aus einem Ordner von Kacheln (*.png *.raw)</translation>
    </message>
    <message>
        <source>PNG image (*.png)</source>
        <translation>PNG-Bild (*.png)</translation>
    </message>
    <message>
        <source>Raw image (*.raw)</source>
        <translation>Raw-Bild (*.raw)</translation>
    </message>
</context>
<context>
    <name>qtesk::shell::PreviewView</name>
    <message>
        <source>No image</source>
        <translation>Kein Bild</translation>
    </message>
    <message>
        <source>%1 × %2, %3, %4</source>
        <translation>%1 × %2, %3, %4</translation>
    </message>
    <message>
        <source>1 tile</source>
        <translation>1 Kachel</translation>
    </message>
    <message>
        <source>%1 tiles</source>
        <translation>%1 Kacheln</translation>
    </message>
    <message>
        <source>palette</source>
        <translation>Palette</translation>
    </message>
    <message>
        <source>grey</source>
        <translation>grau</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>tile %1</source>
        <translation>Kachel %1</translation>
    </message>
    <message>
        <source>%1 · column %2, row %3 · x %4, y %5</source>
        <translation>%1 · Spalte %2, Zeile %3 · x %4, y %5</translation>
    </message>
    <message>
        <source>%1; showing columns %2 to %3, rows %4 to %5</source>
        <translation>%1; zu sehen: Spalten %2 bis %3, Zeilen %4 bis %5</translation>
    </message>
    <message>
        <source>Scroll across</source>
        <translation>Waagerecht blättern</translation>
    </message>
    <message>
        <source>Which columns of the image are shown</source>
        <translation>Welche Spalten des Bildes zu sehen sind</translation>
    </message>
    <message>
        <source>Scroll down</source>
        <translation>Senkrecht blättern</translation>
    </message>
    <message>
        <source>Which rows of the image are shown</source>
        <translation>Welche Zeilen des Bildes zu sehen sind</translation>
    </message>
</context>
</TS>
