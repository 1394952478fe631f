#!/usr/bin/env python3
"""Writes the sample texts of samples/ from their UTF-8 source below.

LISEZMOI.TXT is a French text of a few screens in code page 850 (paragraphs, accents, tabs,
one line long enough to wrap): it opens in the scroll view. LETTRE.TXT is a short Windows-1252
letter (at most 14 lines of at most 68 columns): it opens in the decorated window view, with
the program's own font for its French letters.

    python3 tools/make_samples.py [DIRECTORY]     (default: samples/ beside this script's parent)
"""
import pathlib
import sys
import textwrap

LISEZMOI = """\
Feuilloir : lire un texte, page après page

Feuilloir affiche un fichier texte sur tout l'écran d'un PC en mode texte de 80 colonnes sur 25
lignes. Il est fait pour les textes écrits sous DOS, en page de code 850, et sait aussi montrer
les lettres françaises des textes écrits sous Windows.

Comment l'ouvrir

Donnez le nom du fichier sur la ligne de commande :

\tfeuilloir C:\\TEXTES\\NOTES.TXT

Sans nom, Feuilloir le demande dans un champ de saisie. On y corrige le nom avec les flèches,
Origine, Fin, Retour arrière et Suppr ; la touche Inser passe de la frappe en surimpression à
la frappe en insertion. Entrée valide le nom, Échap renonce.

Deux façons de montrer le texte

Un texte court, de 23 lignes au plus dont aucune ne dépasse 70 colonnes, paraît d'un coup dans
une fenêtre encadrée au milieu de l'écran. Une touche ou un clic de la souris la referme.

Un texte plus long est préparé une fois pour toutes dans la mémoire étendue (XMS), ligne par
ligne, puis montré 24 lignes à la fois. La dernière ligne de l'écran est une ligne d'état : une
barre de position, le numéro de la première ligne affichée et la position en pour cent.

Les touches du défilement

\tFlèche haut, flèche bas\tune ligne plus haut ou plus bas
\tPage préc., Page suiv.\tune page de 24 lignes
\tOrigine, Fin\t\tle début ou la fin du texte
\tÉchap, Espace\t\tfin de la lecture

Un clic du bouton gauche ou du bouton droit de la souris termine aussi la lecture ; le bouton du
milieu et la molette ne font rien.

Les lignes du texte

Les tabulations s'arrêtent toutes les 8 colonnes. Les fins de ligne de DOS (CR LF), d'Unix (LF)
et des anciens Macintosh (CR) sont reconnues.

>Une ligne trop longue pour l'écran, comme celle-ci, est coupée après un blanc placé entre les colonnes 61 et 80 ; la suite commence à la ligne suivante derrière un petit triangle blanc sur fond vert.

La première ligne de chaque paragraphe, celle qui suit une ligne vide, est mise en valeur en
jaune sur vert ; le reste du texte est cyan clair sur bleu.

Les lettres de Windows

Quand un texte contient l'une des quatorze lettres françaises de Windows qui n'ont pas le même
code en page 850 (é è à ç ê â î ô ù û É « » et l'e dans l'o), Feuilloir charge sa police : ces
codes y montrent les lettres de Windows, et le texte se lit comme il a été écrit.

Ce qu'il faut à Feuilloir

Un PC à processeur 80386 ou plus récent, une carte VGA, MS-DOS ou la fenêtre DOS de Windows 95
ou 98, un pilote XMS (HIMEM.SYS) avec de la mémoire étendue libre, et, si l'on veut, une souris
et son pilote. Sans pilote XMS, Feuilloir explique comment l'installer et s'arrête.

Les fichiers acceptés

Le fichier doit exister, ne pas être vide et tenir au plus vingt millions d'octets. Un répertoire qui manque, un fichier introuvable, vide ou trop grand
sont signalés par un message clair, et Feuilloir s'arrête avec le code de sortie 1.

En cas de problème

Une erreur de lecture du disque, une mémoire insuffisante ou un refus du pilote XMS donnent un
écran d'erreur en français qui dit ce qui s'est passé ; le code de sortie indique la cause aux
fichiers de commandes (.BAT).

Au revoir

En quittant, Feuilloir rétablit le mode texte, rend la mémoire et montre ses crédits. Bonne
lecture !
"""

LETTRE = """\
Lyon, le 3 février

Chère Hélène,

Voici enfin la lettre promise : je l'écris à la fenêtre, près du
vieux poêle, pendant qu'au-dehors tombe une pluie très fine.

La fête de l'été aura lieu où tu sais, à côté du marché. Nous
comptons sur toi, ton frère et ta sœur ; apporte « la recette
du gâteau » si tu veux bien, et ta bonne humeur, bien sûr.

Je t'embrasse, et à très bientôt !
Étienne
"""

# The Windows-1252 letters of the program's own font; any other non-ASCII letter would show
# its code page 850 character instead.
WESTERN = set("œ«»Éàâçèéêîôùû")


def fill(text, width=76):
    """Wraps each paragraph to `width` columns; lines that start with a tab stay as written, and
    a paragraph that starts with ">" stays one long line (the viewer wraps it)."""
    paragraphs = []
    for paragraph in text.split("\n\n"):
        if paragraph.startswith(">"):
            paragraphs.append(" ".join(paragraph[1:].split("\n")))
        elif paragraph.startswith("\t"):
            paragraphs.append(paragraph)
        else:
            paragraphs.append(textwrap.fill(" ".join(paragraph.split("\n")), width))
    return "\n\n".join(paragraphs)


def main():
    directory = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "samples"
    directory.mkdir(parents=True, exist_ok=True)
    letter = LETTRE
    lines = letter.splitlines()
    assert len(lines) <= 14 and max(len(line) for line in lines) <= 68, "the letter must fit the decorated window"
    unknown = {c for c in letter if ord(c) > 127 and c not in WESTERN}
    assert not unknown, f"letters the viewer font cannot show: {unknown}"
    (directory / "LISEZMOI.TXT").write_bytes(fill(LISEZMOI).replace("\n", "\r\n").encode("cp850"))
    (directory / "LETTRE.TXT").write_bytes(letter.replace("\n", "\r\n").encode("cp1252"))


if __name__ == "__main__":
    main()
